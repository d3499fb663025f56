/*
 * Hands the command line and openplatform to veldrift, whose result becomes the exit status.
 */
#include "veldrift.h"

int main(int argc, char** argv)
{
    return veldrift(argc, argv, openplatform);
}
