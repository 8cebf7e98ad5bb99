/* Sanitizer builds only: libraries stay loaded until the process ends.
 *
 * Mesa's GLX unloads its driver when the editor closes its display, and the
 * driver's own allocations, still referenced from its globals, then show up
 * as leaks of an "<unknown module>" that no suppression can name; the same
 * goes for anything of ours in a plug-in library a host has closed. With the
 * code kept mapped, LeakSanitizer sees those allocations as reachable and
 * names every frame of a real leak, ours included. */

__attribute__((visibility("default"))) int dlclose(void* handle) {
    (void)handle;
    return 0;
}
