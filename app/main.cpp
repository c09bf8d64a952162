#include <gc/gc.h>
int main() {
    GC_INIT();
    return 0;
}
