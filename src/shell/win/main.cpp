// Entry point of Quorvantel2.exe.
#include <windows.h>

int main() {
    MessageBoxW(nullptr, L"Quorvantel 2 Launcher", L"Quorvantel 2", MB_OK);
    return 1;
}
