#include "../../src/run/veldrift.h"
#include "choosehost.h"

int main(int argc, char** argv)
{
    return veldrift(argc, argv, choosehost);
}
