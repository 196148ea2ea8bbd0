// Big-endian integers, fixed point, codes and counted strings.
#include "qt_io.h"

#include <cstring>
#include <ctime>

namespace {

// Converts between big-endian file fields and integers, fixed-point numbers, four-byte codes and
// counted strings, and adds some arithmetic helpers. Numeric getters go through read_unsigned and
// numeric putters through write_unsigned, which shift byte by byte, so the host's byte order does
// not matter; both take at most 8 bytes. Numeric getters return just the value, while putters hand
// on the result of the file's write_fn.
uint64_t read_unsigned(quicktime_movie_file* file, int count)
{
    // Zeroed so that bytes a failed read leaves untouched count as 0 instead of being
    // indeterminate.
    unsigned char bytes[8] = {0};
    quicktime_io(file)->read_fn(file, bytes, count);
    uint64_t value = 0;
    for (int i = 0; i < count; i++) value = value << 8 | bytes[i];
    return value;
}

int write_unsigned(quicktime_movie_file* file, uint64_t value, int count)
{
    unsigned char bytes[8];
    // Highest byte first: for 0x010203 in 3 bytes the shifts are 16, 8 and 0. Bits above the field
    // are dropped.
    for (int i = 0; i < count; i++) bytes[i] = static_cast<unsigned char>(value >> (8 * (count - 1 - i)));
    return quicktime_io(file)->write_fn(file, bytes, count);
}

int write_fixed(quicktime_movie_file* file, float value, double one, int half_bytes)
{
    // Only the low bits of each half reach the file.
    int64_t whole = quicktime_truncate(value);
    // For 1.5 with one = 256 the whole is 1 and the fraction 0.5 * 256 = 128, which gives the
    // bytes 01 80.
    int64_t fraction = quicktime_truncate((value - static_cast<float>(whole)) * one);
    uint64_t mask = (uint64_t{1} << (8 * half_bytes)) - 1;
    uint64_t bits = (static_cast<uint64_t>(whole) & mask) << (8 * half_bytes) | (static_cast<uint64_t>(fraction) & mask);
    return write_unsigned(file, bits, 2 * half_bytes);
}

}  // namespace

int quicktime_get_byte(quicktime_movie_file* file)
{
    // The byte is sign-extended, so 0xFF gives -1; callers that need 0 to 255 mask the result with
    // 0xFF.
    return static_cast<signed char>(static_cast<unsigned char>(read_unsigned(file, 1)));
}

int64_t quicktime_get_u16(quicktime_movie_file* file) { return static_cast<int64_t>(read_unsigned(file, 2)); }
int64_t quicktime_get_u24(quicktime_movie_file* file) { return static_cast<int64_t>(read_unsigned(file, 3)); }
int64_t quicktime_get_u32(quicktime_movie_file* file) { return static_cast<int64_t>(read_unsigned(file, 4)); }
int64_t quicktime_get_offset32(quicktime_movie_file* file) { return quicktime_get_u32(file); }
int64_t quicktime_get_u64(quicktime_movie_file* file) { return static_cast<int64_t>(read_unsigned(file, 8)); }

float quicktime_get_fixed16(quicktime_movie_file* file)
{
    uint64_t bits = read_unsigned(file, 2);
    float whole = static_cast<float>(bits >> 8);
    unsigned fraction = bits & 0xFF;
    // The bytes 01 80 give 128 / 256 + 1 = 1.5.
    return fraction == 0 ? whole : static_cast<float>(fraction) / 256.0f + whole;
}

float quicktime_get_fixed32(quicktime_movie_file* file)
{
    uint64_t bits = read_unsigned(file, 4);
    float whole = static_cast<float>(bits >> 16);
    unsigned fraction = bits & 0xFFFF;
    return fraction == 0 ? whole : static_cast<float>(fraction) / 65536.0f + whole;
}

int quicktime_get_code(quicktime_movie_file* file, char* code)
{
    return quicktime_io(file)->read_fn(file, code, 4);
}

// text needs room for 256 bytes, the longest string of 255 and its terminator.
int quicktime_get_counted_string(quicktime_movie_file* file, char* text)
{
    int length = quicktime_get_byte(file) & 0xFF;
    // An empty string succeeds without a read. The || also reduces the result of read_fn to 0 or
    // 1.
    int result = length == 0 || quicktime_io(file)->read_fn(file, text, length);
    text[length] = 0;
    return result;
}

// A negative value keeps its low byte, so -1 is written as 0xFF and quicktime_get_byte returns -1
// again.
int quicktime_put_byte(quicktime_movie_file* file, int value) { return write_unsigned(file, static_cast<uint64_t>(value), 1); }
int quicktime_put_u16(quicktime_movie_file* file, int value) { return write_unsigned(file, static_cast<uint64_t>(value), 2); }
int quicktime_put_u24(quicktime_movie_file* file, int value) { return write_unsigned(file, static_cast<uint64_t>(value), 3); }
int quicktime_put_u32(quicktime_movie_file* file, int64_t value) { return write_unsigned(file, static_cast<uint64_t>(value), 4); }
int quicktime_put_u64(quicktime_movie_file* file, int64_t value) { return write_unsigned(file, static_cast<uint64_t>(value), 8); }

int quicktime_put_fixed16(quicktime_movie_file* file, float value) { return write_fixed(file, value, 256.0, 1); }
int quicktime_put_fixed32(quicktime_movie_file* file, float value) { return write_fixed(file, value, 65536.0, 2); }

int quicktime_put_code(quicktime_movie_file* file, const char* code)
{
    return quicktime_io(file)->write_fn(file, code, 4);
}

int quicktime_put_counted_string(quicktime_movie_file* file, const char* text)
{
    size_t length = strlen(text);
    // The length has to fit in one byte, so longer text is cut.
    if (length > 255) length = 255;
    int result = quicktime_put_byte(file, static_cast<int>(length));
    // write_fn stands first in the &&, so the text is written even if the length byte failed; the
    // result is 1 only if both calls returned non-zero.
    return quicktime_io(file)->write_fn(file, text, static_cast<int32_t>(length)) && result;
}

// Codes are four bytes without a terminator, so string functions must not be used on them.
void quicktime_copy_code(char* destination, const char* source) { memcpy(destination, source, 4); }

int quicktime_codes_equal(const char* a, const char* b) { return memcmp(a, b, 4) == 0; }

void quicktime_print_code(const char* label, const char* characters, int count)
{
    printf("%s", label);
    for (int i = 0; i < count; i++) putchar(characters[i]);
    putchar('\n');
}

int64_t quicktime_truncate(double value)
{
    // Converting a double outside the int64_t range is undefined, so such values become 0. The
    // negated test catches NaN as well, for which every comparison is false. Otherwise 1.9 gives 1
    // and -1.9 gives -1.
    if (!(value > -9.0e18 && value < 9.0e18)) return 0;
    return static_cast<int64_t>(value);
}

int64_t quicktime_saturating_add(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum can overflow only if both operands have the same sign, so the sign of a tells which
    // limit was crossed.
    return a < 0 ? INT64_MIN : INT64_MAX;
}

int64_t quicktime_saturating_mul(int64_t a, int64_t b)
{
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    // Operands of unlike sign overflow downwards, those of like sign upwards; a zero operand never
    // gets here.
    return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

uint64_t quicktime_mac_time()
{
    // Moves the Unix epoch of 1970 back to the Mac epoch of 1904: 66 years with 17 leap days are
    // 24107 days of 86400 seconds.
    return static_cast<uint64_t>(time(nullptr)) + 2082844800u;
}
