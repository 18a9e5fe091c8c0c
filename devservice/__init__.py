"""The local VEMRA service: REST under /api/, the realtime gateway at /ws, SQLite storage.

Run it from the repository root with ``/usr/bin/python3 -m devservice --help``.
"""
