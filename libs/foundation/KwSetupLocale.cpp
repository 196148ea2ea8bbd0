// The process locale, set up once at the first collation: a LANG that names
// a language puts every category in the POSIX locale, so names sort the same
// on every machine, and LANG is rewritten for child processes.
#include <Kw/str>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

int localeIsSetUp = 0;

}  // namespace

void KwSetupLocale()
{
    if (localeIsSetUp)
        return;
    const char* value = getenv("LANG");
    if (!value) {
        std::cerr << "LANG environment variable is not defined!\n";
    } else {
        char* lang = strdup(value);
        char language[32];
        strncpy(language, lang, sizeof language - 1);
        language[sizeof language - 1] = '\0';
        if (char* dot = strchr(language, '.'))
            *dot = '\0';
        if (language[0] != '\0') {
            if (const char* name = setlocale(LC_ALL, "POSIX"))
                setenv("LANG", name, 1);
        }
        free(lang);
    }
    localeIsSetUp = 1;
}

int KwStr::collate(const char* text) const
{
    KwSetupLocale();
    return strcoll(cStr(), text);
}
