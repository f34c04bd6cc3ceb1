"""Read-only access to a database of regulatory limit masks for satellite links.

    import datetime, ovexlimits

    with ovexlimits.open("limits.sqlite") as db:
        masks = db.extract(direction="down", service="FSS", frequency=10950.0,
                           bandwidth=36e6, date=datetime.date(2024, 1, 15))
        for mask in masks:
            print(mask.mask_id, mask.rr_reference, len(mask.steps))
        db.latitude_limit(60.0)      # a float, or None when no band applies
        db.service_code("EC")        # "FSS", or None

A request the database refuses raises :class:`QueryError`, a file that
cannot be opened :class:`OpenError`, both with the library's own text.
"""

from ._errors import Error, OpenError, ProgrammingError, QueryError
from ._records import Mask, Step, to_frame
from ._database import Database, day_number, open

__all__ = [
    "Database", "Error", "Mask", "OpenError", "ProgrammingError", "QueryError", "Step",
    "day_number", "open", "to_frame",
]
__version__ = "@PROJECT_VERSION@"

