#include "../../src/run/runloop.h"
#include "choosehost.h"

int main(int argc, char** argv)
{
    return veldrift(argc, argv, choosehost);
}
