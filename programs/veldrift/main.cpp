#include "../../src/run/veldrift.h"
#include "choosehost.h"

int main(int argc, char** argv)
{
    programparts p;
    p.open = choosehost;
    p.tell = tellonscreen;
    return veldrift(argc, argv, p);
}
