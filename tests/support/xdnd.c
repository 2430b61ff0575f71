/* Drops files on an X window the way a file manager does, through the XDND protocol, so
 * that a test reaches the launcher's drop handling by Wine's own X11 drag and drop.
 *   xdnd WINDOW X Y FILE...   WINDOW: the target's X window id; X Y: the root position of
 *                              the drop; FILE: absolute paths. Exit 0 once the target has
 *                              accepted the drop and it was made, 1 otherwise. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

static Display *d;
static Window src, target;
static Atom a_aware, a_enter, a_position, a_status, a_drop, a_finished, a_selection, a_copy,
    a_urilist;
static char *uris;

static void send_msg(Atom type, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)src;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

/* Serves the drop's data to whoever asks; gives the type of the next client message for
 * our window (a_status or a_finished), or None after `ms` milliseconds. */
static Atom next_msg(int ms, long *l1) {
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionRequest) {
                XSelectionRequestEvent *r = &e.xselectionrequest;
                XEvent n;
                memset(&n, 0, sizeof n);
                n.xselection.type = SelectionNotify;
                n.xselection.requestor = r->requestor;
                n.xselection.selection = r->selection;
                n.xselection.target = r->target;
                n.xselection.time = r->time;
                n.xselection.property = None;
                if (r->target == a_urilist && r->property != None) {
                    XChangeProperty(d, r->requestor, r->property, a_urilist, 8, PropModeReplace,
                                    (unsigned char *)uris, (int)strlen(uris));
                    n.xselection.property = r->property;
                }
                XSendEvent(d, r->requestor, False, NoEventMask, &n);
                XFlush(d);
            } else if (e.type == ClientMessage && e.xclient.window == src) {
                *l1 = e.xclient.data.l[1];
                return e.xclient.message_type;
            }
        }
        if (ms <= 0) return None;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        struct timeval tv = {0, 100000};
        select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
        ms -= 100;
    }
}

/* "file://" and the path with every byte that is not plain percent-encoded, CR LF after. */
static void add_uri(const char *path) {
    size_t n = strlen(uris);
    uris = realloc(uris, n + strlen(path) * 3 + 16);
    char *o = uris + n;
    o += sprintf(o, "file://");
    for (const unsigned char *p = (const unsigned char *)path; *p; p++) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            strchr("-._~/", *p))
            *o++ = (char)*p;
        else
            o += sprintf(o, "%%%02X", *p);
    }
    strcpy(o, "\r\n");
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: xdnd WINDOW X Y FILE...\n");
        return 2;
    }
    d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xdnd: cannot open the display\n");
        return 1;
    }
    target = (Window)strtoul(argv[1], NULL, 0);
    long x = atol(argv[2]), y = atol(argv[3]);
    uris = calloc(1, 1);
    for (int i = 4; i < argc; i++) add_uri(argv[i]);
    a_aware = XInternAtom(d, "XdndAware", False);
    a_enter = XInternAtom(d, "XdndEnter", False);
    a_position = XInternAtom(d, "XdndPosition", False);
    a_status = XInternAtom(d, "XdndStatus", False);
    a_drop = XInternAtom(d, "XdndDrop", False);
    a_finished = XInternAtom(d, "XdndFinished", False);
    a_selection = XInternAtom(d, "XdndSelection", False);
    a_copy = XInternAtom(d, "XdndActionCopy", False);
    a_urilist = XInternAtom(d, "text/uri-list", False);

    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *prop = NULL;
    if (XGetWindowProperty(d, target, a_aware, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &prop) != Success ||
        !prop || count < 1) {
        fprintf(stderr, "xdnd: window 0x%lx does not take drops\n", (unsigned long)target);
        return 1;
    }
    long version = *(long *)prop < 5 ? *(long *)prop : 5;
    XFree(prop);

    src = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, a_selection, src, CurrentTime);
    send_msg(a_enter, version << 24, (long)a_urilist, None, None);
    send_msg(a_position, 0, x << 16 | y, CurrentTime, (long)a_copy);
    long l1 = 0;
    Atom m = next_msg(10000, &l1);
    if (m != a_status || !(l1 & 1)) {
        fprintf(stderr, "xdnd: the window did not accept the drop\n");
        return 1;
    }
    send_msg(a_drop, 0, CurrentTime, None, None);
    /* The data is served until the target says it is done (Wine takes it at the drop and
     * does not always say so). */
    m = next_msg(5000, &l1);
    while (m == a_status) m = next_msg(5000, &l1);
    XCloseDisplay(d);
    return 0;
}
