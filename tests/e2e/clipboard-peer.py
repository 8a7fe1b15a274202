# Another program on the display's clipboard, for the end-to-end tests:
#   offer TEXT   owns the clipboard with TEXT (a JSON string), as GTK programs
#                offer text, prints "ready" and serves it until it is ended;
#   read         prints, as JSON, the text of each UTF-8 kind the clipboard holds.
import json
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402

clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

if sys.argv[1] == 'offer':
    clipboard.set_text(json.loads(sys.argv[2]), -1)
    print('ready', flush=True)
    Gtk.main()
elif sys.argv[1] == 'read':
    kinds = {}
    for kind in ['UTF8_STRING', 'text/plain;charset=utf-8', 'text/plain']:
        data = clipboard.wait_for_contents(Gdk.Atom.intern(kind, False))
        raw = data.get_data() if data is not None and data.get_length() >= 0 else None
        kinds[kind] = raw.decode('utf-8') if raw is not None else None
    print(json.dumps(kinds))
