/*
 * Thin POSIX and SDL wrappers for the program's operating-system needs: where user data and the
 * executable live, making and listing folders, opening a file without blocking, launching the
 * desktop's file browser, physical memory and error boxes. Each function stands alone and keeps no
 * state between calls. Failures come back as an empty string, false, null or 0 rather than as
 * exceptions, and paths are used exactly as given.
 */
#include "platform/os.h"

#include <SDL.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string os_user_data_folder() {
    const char* xdg = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and an empty one fails the '/' test as well.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share";
    return std::string();
}

std::string os_executable_folder() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and does not report truncation, so a result that fills the whole
    // buffer may be cut short; it is treated like a failure and gives an empty string.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) return std::string();
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash);
}

bool os_make_folder(const char* path) {
    if (mkdir(path, 0755) == 0) return true;
    struct stat st {};
    // mkdir also fails with EEXIST when a plain file has that name, so stat confirms that what
    // exists is a folder.
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool os_list_folder(const std::string& path, std::vector<FolderEntry>& out) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        std::string full = base + "/" + name;
        struct stat st {};
        // stat, not lstat, so a link reports its target's kind and size; a dangling link fails
        // here and is skipped.
        if (stat(full.c_str(), &st) != 0) continue;
        out.push_back(FolderEntry{name, S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size)});
    }
    closedir(dir);
    return true;
}

bool os_folder_identity(const std::string& path, uint64_t& device, uint64_t& inode) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool os_file_exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

FILE* os_open_regular_file(const char* path, bool* not_regular) {
    if (not_regular) *not_regular = false;
    // Non-blocking, so that opening a FIFO without a writer or a terminal returns at once; without a
    // controlling-terminal side effect.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (not_regular) *not_regular = true;
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return nullptr;
    }
    // A regular file never blocks; reads go back to the ordinary mode.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

bool os_open_in_file_browser(const char* path) {
    // Detached twice over so no zombie is left and the game does not wait for the browser.
    const char* argv[] = {"xdg-open", path, nullptr};
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t grandchild = 0;
        int rc = posix_spawnp(&grandchild, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ);
        _exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    // Only the child is waited for, and it exits right after spawning, so the browser's lifetime
    // never delays this call; the status is 0 when posix_spawnp succeeded and 127 when it failed.
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint64_t os_physical_memory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    // For example, 4,194,304 pages of 4096 bytes give 17,179,869,184 bytes (16 GiB).
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

void message_box(const char* title, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 1023 characters.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // SDL needs a real display for a box; offscreen and dummy drivers have none.
    const char* driver = getenv("SDL_VIDEODRIVER");
    bool headless = (driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0)) ||
                    (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"));
    if (headless || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) != 0) {
        fprintf(stderr, "%s: %s", title, text);
        size_t len = strlen(text);
        // A newline is added only when the text does not already end in one.
        if (len == 0 || text[len - 1] != '\n') fputc('\n', stderr);
        fflush(stderr);
    }
}
