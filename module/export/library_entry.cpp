// The DLL's entry routine. Module storage is static and already in place
// when the DLL is mapped, so there is nothing to set up or tear down: every
// notification (process and thread attach and detach) answers success.
// DllMain itself keeps the loader's WINAPI convention; the module's own
// entry points are __cdecl (module/core/types.h).
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
