// Turns a frame pattern's file name (img#.jpg) into the frame files of a
// directory, ordered by the number the '#' stands for.
#pragma once

#include <Kw/array>
#include <Kw/str>

// '#' is a run of one or more digits; the rest of pattern matches itself
// (brackets, braces and '|' keep their regular-expression meaning), case
// sensitive, whole names only. Frames come out by ascending number, one name
// per number, from first (-1: the smallest found) up to last (-1: no limit)
// in steps of step (at least 1). names and numbers may be null; they are
// left untouched when nothing matches. Returns the count taken. Numbers are
// ordered in 64 bits and handed out narrowed to int.
// A pattern without exactly one '#' prints why and exits with status 1.
int KwFindImageSequence(const char* dir, const char* pattern, int first, int last, int step,
                        KwArray<KwStr>* names, KwDArray<int>* numbers);
