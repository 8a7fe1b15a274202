// get_all_printers and print: the system printers of the spooler.
#include "commands/printing/printing.hpp"

#include <fmt/format.h>

#include "commands/print_lp/spooler.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::commands::printing {
namespace {
constexpr std::string_view kTarget = "vellane_lib::commands::printing";

Status failed(std::string message) {
  log::error(kTarget, fmt::format("❌ PRINTING - {}", message));
  return fail(std::move(message));
}

// Decodes one UTF-8 sequence at `i`; a broken byte decodes as itself.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto byte = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many continuation bytes follow: 3 from 0xF0, 2 from 0xE0, 1 from 0xC0,
  // otherwise none.
  int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  // A sequence cut off by the end of the text is treated as a single byte, so nothing is read past
  // the end.
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return byte;
  }
  // The mask keeps the payload bits of the lead byte. For C3 A9 it is 0x1F, leaving 3, and (3 <<
  // 6) | 0x29 gives 0xE9.
  char32_t cp = byte & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh on
      // the next call.
      ++i;
      return byte;
    }
    cp = (cp << 6) | (cont & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// Each continue goes on with the while loop and so skips the code below the switch, which handles
// the characters without a short escape.
void append_escaped(std::string& out, std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t start = i;
    char32_t cp = next_code_point(name, i);
    switch (cp) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    } else {
      // Copies the original bytes instead of encoding the code point again, so accents and emoji
      // stay as they were.
      out.append(name.substr(start, i - start));
    }
  }
}
}  // namespace

void to_json(json& j, const PrinterInfo& p) {
  j = json::object();
  j["name"] = p.name;
  j["state"] = p.state;
  j["is_default"] = p.is_default;
}

// The ordered variant keeps the order of insertion, so the sequence of these assignments is the
// order of the keys in the output.
void to_json(ordered_json& j, const PrinterInfo& p) {
  j = ordered_json::object();
  j["name"] = p.name;
  j["state"] = p.state;
  j["is_default"] = p.is_default;
}

// The names A and B"1 give ["A", "B\"1"], and an empty list gives [].
std::string quoted_name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    append_escaped(out, names[i]);
    out += '"';
  }
  out += ']';
  return out;
}

std::vector<PrinterInfo> get_all_printers() {
  log::info(kTarget, "🖨️ PRINTING - Retrieving all printers");
  std::vector<PrinterInfo> printers;
  for (auto& printer : print_lp::list_printers()) {
    PrinterInfo info{std::move(printer.name), std::string(print_lp::state_text(printer.state)), printer.is_default};
    // Logs from info, because the name has already been moved out of printer.
    log::debug(kTarget, fmt::format("🖨️ PRINTING - Printer found: {} (state: {}, default: {})", info.name, info.state,
                                    info.is_default));
    printers.push_back(std::move(info));
  }
  log::info(kTarget, fmt::format("🖨️ PRINTING - {} printer(s) found in total", printers.size()));
  return printers;
}

Status print(const std::string& printer, const std::vector<std::uint8_t>& data) {
  log::info(kTarget, fmt::format("🖨️ PRINTING - Attempting to print to: {}", printer));
  log::debug(kTarget, fmt::format("🖨️ PRINTING - Data size: {} bytes", data.size()));
  if (!print_lp::find_printer(printer)) {
    std::vector<std::string> names;
    // The printers are listed again only on this failing path, to name the choices in the error.
    // The list is [] when the spooler offers none.
    for (auto& listed : print_lp::list_printers()) names.push_back(std::move(listed.name));
    return failed(fmt::format("Printer '{}' not found. Available printers: {}", printer, quoted_name_list(names)));
  }
  log::debug(kTarget, fmt::format("🖨️ PRINTING - Printer '{}' found, sending print job", printer));
  // Without a job name the job is titled with the current time in milliseconds. No options are
  // given, since raw data bypasses the filters that would apply them.
  auto sent = print_lp::print_data(printer, data, std::nullopt, {}, print_lp::DocumentFormat::Raw);
  if (!sent) return failed(fmt::format("Print failed on '{}': {}", printer, sent.error()));
  log::info(kTarget, fmt::format("✅ PRINTING - Print job sent successfully to '{}'", printer));
  return success();
}

}  // namespace vellanes::commands::printing
