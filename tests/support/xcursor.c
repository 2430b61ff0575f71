/* Prints a signature of the X cursor image shown at the moment: its size, hot spot and a
 * hash of its pixels. Two reads with the same signature saw the same cursor. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xcursor: cannot open the display\n");
        return 2;
    }
    int ev, er;
    if (!XFixesQueryExtension(d, &ev, &er)) {
        fprintf(stderr, "xcursor: no XFIXES\n");
        return 2;
    }
    XFixesCursorImage *c = XFixesGetCursorImage(d);
    if (!c) {
        fprintf(stderr, "xcursor: no cursor image\n");
        return 2;
    }
    unsigned long h = 1469598103u;
    for (int i = 0; i < c->width * c->height; i++)
        h = (h ^ (c->pixels[i] & 0xffffffffu)) * 16777619u;
    printf("%dx%d@%d,%d:%08lx\n", c->width, c->height, c->xhot, c->yhot, h & 0xffffffffu);
    XFree(c);
    XCloseDisplay(d);
    return 0;
}
