#pragma once
// System printers through the print spooler.
#include <cstdint>
#include <string>
#include <vector>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::printing {

struct PrinterInfo {
  std::string name;
  std::string state;
  bool is_default = false;
};
// {"name", "state", "is_default"}; the ordered form keeps that key order.
void to_json(json& j, const PrinterInfo& p);
void to_json(ordered_json& j, const PrinterInfo& p);

Status print(const std::string& printer, const std::vector<std::uint8_t>& data);
// Defined in the print_lp room (library vellanes_print_lp), beside the spooler layer.
Status print_image_to_printer(const std::string& printer_name, const std::vector<std::uint8_t>& png_data,
                              std::uint32_t width_mm, std::uint32_t height_mm);
std::vector<PrinterInfo> get_all_printers();

// The printer names of the not-found text of `print`: ["Office", "TM-T20"],
// each name quoted, with backslashes, quotes and control characters escaped.
std::string quoted_name_list(const std::vector<std::string>& names);

}  // namespace vellanes::commands::printing
