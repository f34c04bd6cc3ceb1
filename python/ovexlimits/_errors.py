"""The exceptions of ovexlimits.

Every failure that the library reports comes as an :class:`Error` carrying
the library's own text, the same text that its event-handler library is
given. Arguments that cannot be right never reach the library: they raise
``TypeError`` or ``ValueError`` instead.
"""


class Error(Exception):
    """A failure reported by the limits library; ``str(error)`` is its text."""


class OpenError(Error):
    """The database file could not be opened (missing, unreadable, not a database)."""


class QueryError(Error):
    """A request on an open database failed (a table missing or damaged, say)."""


class ProgrammingError(Error):
    """The package was used wrongly: a request on a closed database."""
