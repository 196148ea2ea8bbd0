/*
 * Reads and changes environment variables, either of the process or through a KwAbstractEnv, and
 * wraps a few system calls for ticks, processors and error texts. The Copy functions return
 * malloc'ed text that the caller frees; the KwStr ones free it themselves. The Required ones end
 * the process with status 1 when the variable is missing.
 */
#include <Kw/env>
#include <Kw/cstring>

#include <sys/sysinfo.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void exitUndefined(const char* name) {
    std::fprintf(stderr, "Environment variable '%s' not defined.\n", name);
    std::exit(1);
}

// Takes over a malloc'ed copy.
KwStr adoptCopy(char* copy) {
    KwStr value(copy);
    std::free(copy);
    return value;
}

}  // namespace

char* KwSystemEnv::get(const char* name) { return KwGetEnvCopy(name); }
void KwSystemEnv::set(const char* name, const char* value) { KwSetEnv(name, value); }
void KwSystemEnv::unset(const char* name) { KwUnsetEnv(name); }

// Null means not set; a variable set to nothing gives an empty copy. The copy is unaffected by
// later changes to the environment.
char* KwGetEnvCopy(const char* name) {
    const char* value = std::getenv(name);
    return value ? KwDuplicateString(value) : nullptr;
}

char* KwGetRequiredEnvCopy(const char* name) {
    char* copy = KwGetEnvCopy(name);
    if (!copy) exitUndefined(name);
    return copy;
}

bool KwIsEnvSet(const char* name) {
    char* copy = KwGetEnvCopy(name);
    std::free(copy);
    return copy != nullptr;
}

int KwSetEnv(const char* name, const char* value) { return setenv(name, value, 1); }
int KwUnsetEnv(const char* name) { return unsetenv(name); }

// The result of env.get is passed to free, so an implementation must return malloc'ed memory or
// null.
KwStr KwGetEnvFrom(const char* name, KwAbstractEnv& env) { return adoptCopy(env.get(name)); }

char* KwGetRequiredEnvCopyFrom(const char* name, KwAbstractEnv& env) {
    char* copy = env.get(name);
    if (!copy) exitUndefined(name);
    return copy;
}

KwStr KwGetRequiredEnvFrom(const char* name, KwAbstractEnv& env) {
    return adoptCopy(KwGetRequiredEnvCopyFrom(name, env));
}

KwStr KwGetEnv(const char* name) {
    KwSystemEnv env;
    return KwGetEnvFrom(name, env);
}

KwStr KwGetRequiredEnv(const char* name) {
    KwSystemEnv env;
    return KwGetRequiredEnvFrom(name, env);
}

long KwTicksPerSecond() { return sysconf(_SC_CLK_TCK); }

void KwSleepTicks(int ticks) {
    long perSecond = KwTicksPerSecond();
    struct timespec span;
    span.tv_sec = ticks / perSecond;
    // At 100 ticks a second, 250 ticks make 2 seconds and 50 * 10000000 = 500000000 nanoseconds. A
    // signal can end the sleep early.
    span.tv_nsec = (ticks % perSecond) * (1000000000L / perSecond);
    nanosleep(&span, nullptr);
}

// Counted from an arbitrary point, so only the difference of two calls means anything.
long KwElapsedTicks() {
    struct tms discarded;
    return static_cast<long>(times(&discarded));
}

int KwProcessorCount() { return get_nprocs_conf(); }

char* KwErrorText(int err) {
    char buffer[1024];
    // The GNU strerror_r may leave the buffer alone and return a text of its own.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    // Copied because the text may lie in the local buffer; the caller frees it.
    return KwDuplicateString(text);
}

int KwFixedSystemValue() { return 64; }
