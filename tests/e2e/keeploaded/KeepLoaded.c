/* Preloaded into the game under the sanitizers: SDL_Quit closes the X
   display and the GL library unloads its software driver, whose few
   allocations of its own then show in the leak report without a module
   name the suppressions could match. Keeping every library loaded until
   the process ends leaves those reports attributable (and suppressed). */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
