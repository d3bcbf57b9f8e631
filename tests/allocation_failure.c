/* tintwarden_create when the heap has no memory: this program replaces the
 * process's malloc so that it can make allocations fail on demand, and the
 * library's allocation binds to it like any other. */
#include <stddef.h>
#include <stdio.h>

#include "tintwarden.h"

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);

static int heap_exhausted = 0;
static int allocations_refused = 0;

void *malloc(size_t size) {
    if (heap_exhausted) {
        ++allocations_refused;
        return NULL;
    }
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    if (heap_exhausted) {
        ++allocations_refused;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size) { return __libc_realloc(pointer, size); }

void free(void *pointer) { __libc_free(pointer); }

int main(void) {
    tintwarden_context *handle;

    heap_exhausted = 1;
    handle = tintwarden_create();
    heap_exhausted = 0;
    if (handle != NULL || allocations_refused != 1) {
        fprintf(stderr, "expected NULL after one refused allocation, got %p after %d\n", (void *)handle,
                allocations_refused);
        return 1;
    }

    handle = tintwarden_create();
    if (handle == NULL || tintwarden_set_filter_type(handle, 1) != 0 || tintwarden_destroy(handle) != 0) {
        fprintf(stderr, "the library does not recover once memory is back\n");
        return 1;
    }
    printf("tintwarden_create returned NULL when the heap was exhausted\n");
    return 0;
}
