// Carries the tests' precompiled headers (tests/CMakeLists.txt); the program itself does nothing.
int main()
{
    return 0;
}
