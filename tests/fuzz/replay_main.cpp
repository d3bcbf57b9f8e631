// Runs a fuzz harness as an ordinary test: feeds it every file in the
// directories (or the files) named on the command line, so that the seed
// corpus and every input that ever failed are replayed on each test run.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replay_file(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        perror(path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool ok = ferror(file) == 0;
    (void)fclose(file);
    if (!ok) {
        (void)fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    size_t replayed = 0;
    for (int a = 1; a < argc; ++a) {
        struct stat info;
        if (stat(argv[a], &info) != 0) {
            perror(argv[a]);
            return 2;
        }
        if (!S_ISDIR(info.st_mode)) {
            replayed += replay_file(argv[a]) ? 1 : 0;
            continue;
        }
        DIR *dir = opendir(argv[a]);
        if (dir == nullptr) {
            perror(argv[a]);
            return 2;
        }
        while (const dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            if (!replay_file(std::string(argv[a]) + "/" + entry->d_name)) {
                closedir(dir);
                return 2;
            }
            ++replayed;
        }
        closedir(dir);
    }
    printf("replayed %zu inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
