#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qt_moov.h"
#include "quicktime.h"

static const char kDefaultInfo[] = "Made with tavisk movie writer";
// The length is stored in 16 bits, so 65535 bytes is the most a text can have in the file.
static const int64_t kMaxTextLength = 0xFFFF;

// The three text children: 0xA9 followed by three letters.
static const char kCopyrightType[] = "\xA9" "cpy";
static const char kNameType[] = "\xA9" "nam";
static const char kInfoType[] = "\xA9" "inf";

// Overwrites the pointers without freeing them, so use it on a new or released record only.
int quicktime_udta_defaults(quicktime_udta_record* udta) {
    udta->copyright = NULL;
    udta->copyright_len = 0;
    udta->name = NULL;
    udta->name_len = 0;
    udta->info = static_cast<char*>(malloc(sizeof(kDefaultInfo)));
    udta->info_len = 0;
    // If the allocation failed, info stays NULL with length 0 and counts as absent. The copied
    // size includes the terminator, the stored length does not.
    if (udta->info) {
        memcpy(udta->info, kDefaultInfo, sizeof(kDefaultInfo));
        udta->info_len = static_cast<int32_t>(strlen(kDefaultInfo));
    }
    return 0;
}

static void free_text(char** text, int32_t* length) {
    free(*text);
    *text = NULL;
    *length = 0;
}

// May be called again, since each text is left NULL with length 0 and free accepts NULL.
int quicktime_udta_release(quicktime_udta_record* udta) {
    free_text(&udta->copyright, &udta->copyright_len);
    free_text(&udta->name, &udta->name_len);
    free_text(&udta->info, &udta->info_len);
    return 0;
}

// Replaces a text with a copy of value; NULL counts as the empty string. The caller keeps value.
int quicktime_udta_set_string(char** text, int32_t* length, const char* value) {
    if (!value) value = "";
    size_t count = strlen(value);
    char* copy = static_cast<char*>(malloc(count + 1));
    // The old text is freed only once the copy exists, so it survives a failed allocation, and
    // value may even be the old text itself.
    if (!copy) return 0;
    memcpy(copy, value, count + 1);
    free(*text);
    *text = copy;
    *length = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    return 0;
}

// Reads a text child's payload; `limit` is the offset the characters must
// not pass. 1 when they could not be read (the text is then empty).
static int parse_text(quicktime_movie_file* file, char** text, int32_t* length, int64_t limit) {
    // The old text goes first, so when a type appears twice the later child replaces the earlier
    // one.
    free_text(text, length);
    int64_t count = quicktime_get_u16(file);
    quicktime_get_u16(file);  // language code
    // Checked before allocating, with the position already past the 4 bytes of length and
    // language: a child with a 10-byte payload can hold at most 6 characters.
    if (count > limit - quicktime_tell(file)) return 1;
    // One byte more than the count, zeroed, supplies the terminator that the file does not store.
    char* characters = static_cast<char*>(calloc(count + 1, 1));
    if (!characters) return 1;
    if (count > 0 && !file->io.read_fn(file, characters, count)) {
        free(characters);
        return 1;
    }
    *text = characters;
    *length = static_cast<int32_t>(count);
    return 0;
}

// Reads a text with no enclosing atom to bound it; the 16-bit length alone limits it to 65535
// bytes.
int quicktime_udta_parse_string(quicktime_movie_file* file, char** text, int32_t* length) {
    return parse_text(file, text, length, INT64_MAX);
}

// Returns the number of texts that could not be read, so one bad text does not keep the others
// from being loaded.
int quicktime_udta_parse(quicktime_movie_file* file, quicktime_udta_record* udta,
                         const quicktime_atom_header* udta_header) {
    int failures = 0;
    while (quicktime_children_follow(file, udta_header)) {
        quicktime_atom_header child;
        // Without a readable header there is no end to seek to, so the loop cannot go on; the
        // children read so far are kept.
        if (quicktime_atom_read_child(file, &child, udta_header)) return failures + 1;
        if (quicktime_atom_type_is(&child, kCopyrightType))
            failures += parse_text(file, &udta->copyright, &udta->copyright_len, child.end);
        else if (quicktime_atom_type_is(&child, kNameType))
            failures += parse_text(file, &udta->name, &udta->name_len, child.end);
        else if (quicktime_atom_type_is(&child, kInfoType))
            failures += parse_text(file, &udta->info, &udta->info_len, child.end);
        // Returns to a known position even when a text failed halfway or the child's type is
        // unknown.
        quicktime_seek_to(file, child.end);
    }
    return failures;
}

int quicktime_udta_emit_string(quicktime_movie_file* file, const char* text) {
    int64_t count = static_cast<int64_t>(strlen(text));
    // A longer text is cut to what the length field can express, so the stored count and the bytes
    // written agree.
    if (count > kMaxTextLength) count = kMaxTextLength;
    quicktime_put_u16(file, static_cast<int>(count));
    quicktime_put_u16(file, 0);
    return file->io.write_fn(file, text, static_cast<int32_t>(count)) ? 0 : 1;
}

static void emit_text(quicktime_movie_file* file, const char* type, const char* text, int32_t length) {
    // This also keeps a NULL text, whose length is 0, away from strlen.
    if (length == 0) return;
    quicktime_atom_header child;
    quicktime_atom_begin(file, &child, type);
    quicktime_udta_emit_string(file, text);
    quicktime_atom_end(file, &child);
}

int quicktime_udta_emit(quicktime_movie_file* file, const quicktime_udta_record* udta) {
    // emit_text returns nothing, so failures inside it are noticed through this count.
    int64_t failures = file->io.write_failures;
    quicktime_atom_header atom;
    if (quicktime_atom_begin(file, &atom, "udta")) return 1;
    emit_text(file, kCopyrightType, udta->copyright, udta->copyright_len);
    emit_text(file, kNameType, udta->name, udta->name_len);
    emit_text(file, kInfoType, udta->info, udta->info_len);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_udta_print(const quicktime_udta_record* udta) {
    printf(" user data (udta)\n");
    if (udta->copyright_len) printf("  copyright -> %s\n", udta->copyright);
    if (udta->name_len) printf("  name -> %s\n", udta->name);
    if (udta->info_len) printf("  info -> %s\n", udta->info);
}
