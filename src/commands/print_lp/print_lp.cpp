// print_image_to_printer: one ticket's PNG file to a system printer.
#include <fmt/format.h>

#include "commands/print_lp/spooler.hpp"
#include "commands/printing/printing.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::commands::printing {
namespace {
constexpr std::string_view kTarget = "vellane_lib::commands::print_lp";

// Logs and returns the same text in one step, so the failures below cannot be returned without a
// log entry. The message is moved only after it has been formatted.
Status failed(std::string message) {
  log::error(kTarget, fmt::format("❌ PRINTERS LIB - {}", message));
  return fail(std::move(message));
}
}  // namespace

Status print_image_to_printer(const std::string& printer_name, const std::vector<std::uint8_t>& png_data,
                              std::uint32_t width_mm, std::uint32_t height_mm) {
  log::info(kTarget, fmt::format("🖨️ PRINTERS LIB - Printing PNG image to '{}' ({}x{}mm, {} bytes)", printer_name,
                                 width_mm, height_mm, png_data.size()));
  // Checked first so that an unknown name gets its own message and creates no job. A printer that
  // disappears after this check still ends in the error branch below.
  if (!print_lp::find_printer(printer_name))
    return failed(fmt::format("Printer '{}' not found via printers lib", printer_name));
  log::info(kTarget, fmt::format("🖨️ PRINTERS LIB - Printer '{}' found via printers lib", printer_name));

  // A ticket of 80 by 50 mm gives "Custom.80x50mm", width first. The sizes are passed on without a
  // range check, zero included.
  std::vector<print_lp::JobOption> options{
      {"media", fmt::format("Custom.{}x{}mm", width_mm, height_mm)},
      {"orientation-requested", "3"},
      {"fit-to-page", "true"},
  };
  // Sent as image/png rather than raw: a raw document bypasses the filters
  // that apply the media size.
  auto sent = print_lp::print_data(printer_name, png_data, std::string("Vellanes Print"), options,
                                   print_lp::DocumentFormat::Png);
  if (!sent) return failed(fmt::format("Printers lib print failed: {}", sent.error()));

  log::info(kTarget, fmt::format("✅ PRINTERS LIB - Print job sent successfully to '{}' ({}x{}mm)", printer_name,
                                 width_mm, height_mm));
  // Success means that the spooler has taken the whole job, not that the paper is printed.
  return success();
}

}  // namespace vellanes::commands::printing
