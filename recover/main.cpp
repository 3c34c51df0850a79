// Program entry of the partition recovery tool.
#include <cstdio>

int main(int argc, char** argv)
{
    std::fprintf(stderr, "recover: the recovery wizard is not part of this build yet\n");
    return 0;
}
