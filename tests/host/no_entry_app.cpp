// An application library that lacks the entry point the engine looks for.
extern "C" __attribute__((visibility("default"))) int veyra_app_version()
{
    return 1;
}
