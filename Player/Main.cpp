/*
 * Passes the arguments to PlayerMain, whose result becomes the exit status.
 */
#include "Player/PlayerMain.h"

int main(int argc, char** argv)
{
    return PlayerMain(argc, const_cast<const char**>(argv));
}
