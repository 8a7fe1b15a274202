/*
 * Hands the process over to run() and returns its exit status.
 */
#include "app/run.hpp"

int main() { return vellanes::app::run(); }
