// Prints the permission catalogue and the command permission table as JSON.
#include <cstdio>
#include <string_view>

#include "config/permissions/catalogue.hpp"
#include "config/permissions/table.hpp"

// Without an argument, or with an empty one, both dumps go into one object under "catalogue" and
// "table". An unknown word prints the usage to stderr and returns 2, leaving stdout empty.
int main(int argc, char** argv) {
  using namespace vellanes;
  using namespace vellanes::config;
  std::string_view what = argc > 1 ? argv[1] : "";
  ordered_json out;
  if (what == "catalogue") {
    out = dump_permission_catalogue(build_permission_catalogue());
  } else if (what == "table") {
    out = dump_command_permission_table(build_command_permission_table());
  } else if (what.empty()) {
    out["catalogue"] = dump_permission_catalogue(build_permission_catalogue());
    out["table"] = dump_command_permission_table(build_command_permission_table());
  } else {
    std::fprintf(stderr, "usage: %s [catalogue|table]\n", argv[0]);
    return 2;
  }
  // Indents by two spaces; puts adds the final newline.
  std::puts(out.dump(2).c_str());
  return 0;
}
