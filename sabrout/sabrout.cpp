// SABROUT: lists the players of the user file or removes one.
#include <cstdio>

int main()
{
    std::puts("");
    std::puts("                          _____________ SABROUT_____________");
    return 0;
}
