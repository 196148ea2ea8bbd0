// Number texts on the wire: a 16-bit length, then the "%g" characters.
#pragma once

// The writer formats into a buffer of this size, so a reader never needs
// more than this many characters with the terminator.
const int kwNumberTextSize = 128;
