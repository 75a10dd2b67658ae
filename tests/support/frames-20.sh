# Plays 20 passes of the bundled game in a window.
exec "$B" --frames 20
