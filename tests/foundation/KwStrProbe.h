// Read access to KwStr's representation for the tests: which record a
// handle points at, its offset, and the record's size and sharing.
#pragma once

#include <Kw/str>

class KwStrProbe {
public:
    static const KwStr_LocalData* record(const KwStr& s) { return s._data; }
    static long offset(const KwStr& s) { return s._offset; }
    static long size(const KwStr& s) { return s._data->size(); }
    static long capacity(const KwStr& s) { return s._data->capacity(); }
    static int refCount(const KwStr& s) { return s._data->refCount(); }
    static const char* buffer(const KwStr& s) { return s._data->text(); }
};
