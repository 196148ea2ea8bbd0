// The fixed texts the command prints on standard output.
#pragma once

#include <ostream>

void writeUsage(std::ostream& out);
// The version block followed by the ownership notice.
void writeVersion(std::ostream& out);
void writeChanges(std::ostream& out);
