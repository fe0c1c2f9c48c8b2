// The banner and the usage lines.
#pragma once

namespace zanto {

void print_banner();
void print_usage();

}  // namespace zanto
