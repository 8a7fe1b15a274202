/*
 * Lists CUPS queues and submits documents to them as jobs. A listing copies what it needs from the
 * CUPS destinations into own values before freeing them, and the lookup by name is a fresh listing
 * each time, so no state is kept between calls. A submission goes through fixed steps: create the
 * job, start its one document, write the data in chunks, finish. Once the job exists, a failing
 * step cancels it. Error texts come from the last-error state of libcups, which the next CUPS call
 * can overwrite, so they are read right after the failure.
 */
#include "commands/print_lp/spooler.hpp"

#include <chrono>
#include <cstring>

#include <cups/cups.h>
#include <fmt/format.h>

namespace vellanes::commands::print_lp {
namespace {

// printer-state values of IPP.
constexpr int kStateIdle = 3;
constexpr int kStateProcessing = 4;
constexpr int kStateStopped = 5;

// Walks the comma-separated list and compares whole reasons. For "offline", the entry
// "offline-report" matches because a '-' follows the seventh character, while "offlinex" does not.
// A null list has no reasons.
bool has_reason(const char* reasons, std::string_view wanted) {
  if (reasons == nullptr) return false;
  std::string_view all(reasons);
  while (!all.empty()) {
    auto comma = all.find(',');
    // Without a further comma, find gives npos and substr takes the rest, so the last reason is
    // compared before the loop ends.
    auto reason = all.substr(0, comma);
    // A reason may carry a severity suffix ("offline-report", "paused-error").
    if (reason == wanted || (reason.size() > wanted.size() && reason.substr(0, wanted.size()) == wanted &&
                             reason[wanted.size()] == '-'))
      return true;
    if (comma == std::string_view::npos) break;
    all.remove_prefix(comma + 1);
  }
  return false;
}

// The order decides when several conditions hold: a stopped queue is Paused even if it also
// reports offline, and an offline one is Offline even while processing. Text that is not a number
// becomes 0 and ends as Unknown.
PrinterState state_of(const cups_dest_t& dest) {
  const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
  const char* reasons = cupsGetOption("printer-state-reasons", dest.num_options, dest.options);
  if (state == nullptr || *state == '\0') return PrinterState::Unknown;
  int value = std::atoi(state);
  if (value == kStateStopped) return PrinterState::Paused;
  if (has_reason(reasons, "offline") || has_reason(reasons, "offline-report")) return PrinterState::Offline;
  if (value == kStateProcessing) return PrinterState::Printing;
  if (value == kStateIdle) return PrinterState::Ready;
  return PrinterState::Unknown;
}

// Falls back to the generic text for the status code when CUPS has no message, so a failure does
// not carry an empty one.
std::string last_error_text() {
  const char* text = cupsLastErrorString();
  if (text != nullptr && *text != '\0') return text;
  return ippErrorString(cupsLastError());
}

}  // namespace

std::string_view state_text(PrinterState state) {
  switch (state) {
    case PrinterState::Ready: return "READY";
    case PrinterState::Offline: return "OFFLINE";
    case PrinterState::Paused: return "PAUSED";
    case PrinterState::Printing: return "PRINTING";
    case PrinterState::Unknown: break;
  }
  return "UNKNOWN";
}

std::vector<SpoolerPrinter> list_printers() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<SpoolerPrinter> printers;
  printers.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  // Instances (name/instance from lpoptions) are views of one queue: the
  // queue is listed once, and is the default when one of its views is.
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    if (dest.instance != nullptr) continue;
    printers.push_back({dest.name, state_of(dest), dest.is_default != 0});
  }
  // A second pass, because an instance may stand before its queue in the list.
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    if (dest.instance == nullptr || !dest.is_default) continue;
    for (auto& printer : printers)
      if (printer.name == dest.name) printer.is_default = true;
  }
  // Releases the strings too, which is why the names were copied into std::string above.
  cupsFreeDests(count, dests);
  return printers;
}

std::optional<SpoolerPrinter> find_printer(std::string_view name) {
  for (auto& printer : list_printers())
    if (printer.name == name) return printer;
  return std::nullopt;
}

Status print_data(const std::string& printer, std::span<const std::uint8_t> data,
                  const std::optional<std::string>& job_name, const std::vector<JobOption>& options,
                  DocumentFormat format) {
  std::string title;
  if (job_name) {
    title = *job_name;
  } else {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    title = fmt::format("{}", ms < 0 ? 0 : ms);
  }

  int num_options = 0;
  // Must start as null with a count of 0: cupsAddOption allocates and grows the array and returns
  // the new count.
  cups_option_t* cups_options = nullptr;
  for (const auto& [key, value] : options)
    num_options = cupsAddOption(key.c_str(), value.c_str(), num_options, &cups_options);

  int job_id = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), num_options, cups_options);
  // The options are needed only to create the job, so they are freed before the check and both
  // outcomes release them.
  cupsFreeOptions(num_options, cups_options);
  if (job_id <= 0) return fail(last_error_text());

  const char* mime = format == DocumentFormat::Png ? "image/png" : CUPS_FORMAT_RAW;
  // A job that could not be handed over whole is cancelled, so a failed
  // call leaves nothing queued.
  auto abandon = [&](std::string error) -> Status {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job_id, 0);
    return fail(std::move(error));
  };

  // The final 1 marks this as the job's last document.
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job_id, title.c_str(), mime, 1) !=
      HTTP_STATUS_CONTINUE)
    return abandon(last_error_text());

  constexpr std::size_t kChunk = 64 * 1024;
  // 150000 bytes go out as 65536, 65536 and 18928. Empty data skips the loop, and the document is
  // still started and finished.
  for (std::size_t offset = 0; offset < data.size(); offset += kChunk) {
    std::size_t length = std::min(kChunk, data.size() - offset);
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(data.data() + offset), length) !=
        HTTP_STATUS_CONTINUE) {
      // Read before the document is finished, since that call replaces the last error.
      std::string error = last_error_text();
      cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
      return abandon(std::move(error));
    }
  }
  // IPP success codes form a range, so a job accepted with a remark, such as ignored attributes,
  // still counts as sent.
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    return abandon(last_error_text());
  return success();
}

}  // namespace vellanes::commands::print_lp
