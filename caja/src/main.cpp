#include <cstdio>

int main() {
    std::puts("Vorbel Caja: la ventana todavía no está construida en esta versión.");
    return 0;
}
