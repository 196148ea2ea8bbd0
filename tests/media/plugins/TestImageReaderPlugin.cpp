// An image-reader plug-in for the tests, built once per variant: the good
// one and ones that lack an entry point or fail in one place. It claims every
// path holding ".plug"; such a file holds "<width> <height>", optionally
// followed by "fillfail". init and release append a line to the file named
// by TEST_PLUGIN_LOG, when set.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TEST_PLUGIN_NAME
#define TEST_PLUGIN_NAME "good"
#endif

namespace {

struct OpenImage {
    bool used;
    int width, height;
    bool fillFails;
};

OpenImage images[8];
const char* lastError = "";

void log(const char* event) {
    const char* path = std::getenv("TEST_PLUGIN_LOG");
    if (!path) return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s\n", event, TEST_PLUGIN_NAME);
        std::fclose(file);
    }
}

int fail(const char* error) {
    lastError = error;
    return -1;
}

}  // namespace

extern "C" {

#ifndef TEST_PLUGIN_NO_INIT
int vorsk_init_image_reader_plugin() {
    log("init");
#ifdef TEST_PLUGIN_INIT_FAILS
    return 0;
#else
    return 1;
#endif
}
#endif

#ifndef TEST_PLUGIN_NO_RELEASE
void vorsk_release_image_reader_plugin() { log("release"); }
#endif

int vorsk_image_reader_image_is_supported(const char* path) {
    return std::strstr(path, ".plug") != nullptr;
}

int vorsk_image_reader_check_image_read_access(const char* path) {
    if (access(path, R_OK) == 0) return 1;
    fail("test plug-in: no access");
    return 0;
}

int vorsk_image_reader_open_image(const char* path) {
    int handle = 0;
    while (handle < 8 && images[handle].used) ++handle;
    if (handle == 8) return fail("test plug-in: too many images");
    FILE* file = std::fopen(path, "r");
    if (!file) return fail("test plug-in: cannot open");
    OpenImage image = {true, 0, 0, false};
    char word[16] = "";
    int fields = std::fscanf(file, "%d %d %15s", &image.width, &image.height, word);
    std::fclose(file);
    if (fields < 2) return fail("test plug-in: not a test image");
    image.fillFails = std::strcmp(word, "fillfail") == 0;
    images[handle] = image;
    return handle;
}

long vorsk_image_reader_get_image_timestamp(const char* path) {
    struct stat status;
    if (stat(path, &status) == 0) return status.st_mtime;
    fail("test plug-in: no time");
    return 0;
}

int vorsk_image_reader_get_image_width(int handle) {
#ifdef TEST_PLUGIN_ZERO_WIDTH
    (void)handle;
    lastError = "test plug-in: width unknown";
    return 0;
#else
    return images[handle].width;
#endif
}

int vorsk_image_reader_get_image_height(int handle) { return images[handle].height; }

int vorsk_image_reader_fill_image_pixel_buffer(int handle, uint32_t pixels[], long count) {
    if (images[handle].fillFails) {
        lastError = "test plug-in: fill failed";
        return 0;
    }
    for (long i = 0; i < count; ++i) pixels[i] = 0xA0B0C000u + static_cast<uint32_t>(i);
    return 1;
}

void vorsk_image_reader_close_image(int handle) { images[handle].used = false; }

#ifndef TEST_PLUGIN_NO_ERROR_MESSAGE
const char* vorsk_image_reader_get_error_message() {
#ifdef TEST_PLUGIN_NULL_ERROR
    return nullptr;
#else
    return lastError;
#endif
}
#endif

// Not part of the plug-in interface: lets a test see that handles are closed.
int test_plugin_open_images() {
    int open = 0;
    for (const OpenImage& image : images) open += image.used;
    return open;
}

}  // extern "C"
