/* Loads the library as a plugin host would and resolves every name in the
 * list given on the command line:  loader_test LIBRARY NAMES_FILE */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    void *library;
    FILE *names;
    char name[256];
    int resolved = 0, missing = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY NAMES_FILE\n", argv[0]);
        return 2;
    }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    names = fopen(argv[2], "r");
    if (names == NULL) {
        perror(argv[2]);
        return 2;
    }
    while (fgets(name, sizeof name, names) != NULL) {
        name[strcspn(name, "\n")] = '\0';
        if (name[0] == '\0') {
            continue;
        }
        if (dlsym(library, name) == NULL) {
            fprintf(stderr, "unresolved: %s\n", name);
            ++missing;
        } else {
            ++resolved;
        }
    }
    fclose(names);
    if (dlclose(library) != 0) {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        return 1;
    }
    printf("resolved %d names, %d missing\n", resolved, missing);
    return missing == 0 && resolved > 0 ? 0 : 1;
}
