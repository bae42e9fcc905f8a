// The printer's test fixture, built into this program too; here it runs
// over the loaded function library, whose declarations carry the
// construct formatters.
#include "../format/format_fixture.cpp"
