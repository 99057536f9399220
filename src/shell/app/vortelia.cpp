// The vortelia executable.
#include "os/linux/Startup.h"
#include "shell/SDLMain.h"

int main(int argc, char** argv)
{
    return OS::RunGame(argc, argv, SDL_main);
}
