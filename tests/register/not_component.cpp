// A module that loads but is not the component: it exports nothing of COM.
#ifdef _WIN32
#define NX640_TEST_EXPORT __declspec(dllexport)
#else
#define NX640_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" NX640_TEST_EXPORT int NotTheComponent() { return 640; }
