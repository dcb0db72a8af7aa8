"""What the largest window on the X display ($DISPLAY) shows: prints "WIDTHxHEIGHT INK",
INK the number of sampled pixels that differ from the window's corner pixel (its
background), or "none" when no window is mapped. Uses only libX11 through ctypes."""
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]


class Attrs(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attrs)]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]

dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("no display")
root = x11.XDefaultRootWindow(dpy)
r, p, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
kids = ctypes.POINTER(ctypes.c_ulong)()
x11.XQueryTree(dpy, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n))
best, size = None, 0
for i in range(n.value):
    a = Attrs()
    x11.XGetWindowAttributes(dpy, kids[i], ctypes.byref(a))
    if a.map_state == 2 and a.width * a.height > size:   # IsViewable
        best, size, w, h = kids[i], a.width * a.height, a.width, a.height
if best is None:
    print("none")
    sys.exit(0)
img = x11.XGetImage(dpy, best, 0, 0, w, h, 0xFFFFFFFF, 2)   # ZPixmap
if not img:
    print("%dx%d unreadable" % (w, h))
    sys.exit(0)
back = x11.XGetPixel(img, 0, 0)
ink = sum(1 for y in range(0, h, 2) for x in range(0, w, 2) if x11.XGetPixel(img, x, y) != back)
print("%dx%d %d" % (w, h, ink))
