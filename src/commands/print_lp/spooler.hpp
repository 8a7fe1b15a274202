#pragma once
// The print spooler as the printer commands see it: list the printers, find
// one by name, hand one job to it. On Linux this is CUPS, reached through the
// server that libcups picks (CUPS_SERVER, client.conf or the local cupsd).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/result.hpp"

namespace vellanes::commands::print_lp {

enum class PrinterState { Ready, Offline, Paused, Printing, Unknown };

// "READY", "OFFLINE", "PAUSED", "PRINTING", "UNKNOWN".
std::string_view state_text(PrinterState state);

struct SpoolerPrinter {
  std::string name;
  PrinterState state = PrinterState::Unknown;
  bool is_default = false;
};

// Every queue the spooler offers (local queues and shared ones), in the
// spooler's order. An unreachable spooler gives an empty list.
std::vector<SpoolerPrinter> list_printers();

// The first listed printer whose name equals `name` exactly.
std::optional<SpoolerPrinter> find_printer(std::string_view name);

// How the spooler is told to treat the document.
enum class DocumentFormat {
  Raw,  // passed to the device unfiltered
  Png,  // image/png, so the spooler's filters honour the job options
};

using JobOption = std::pair<std::string, std::string>;

// Hands `data` to `printer` as one job of one copy, unchanged. Without a job
// name the job is named after the current time in milliseconds since the
// Unix epoch. The error text is the spooler's own.
Status print_data(const std::string& printer, std::span<const std::uint8_t> data,
                  const std::optional<std::string>& job_name, const std::vector<JobOption>& options,
                  DocumentFormat format);

}  // namespace vellanes::commands::print_lp
