"""An open limits database and its four requests."""

import datetime
import math
import numbers
import os
from typing import List, Optional, Union

from . import _native
from ._errors import ProgrammingError
from ._records import Mask, Step

DateLike = Union[datetime.date, str, int]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_DIRECTIONS = {"down": 1, "up": 2, "is": 3}
_SERVICES = ("FSS", "BSS")
_EXAMS = (1, 2, 3)
# The library's mark for "no selection value": no MASK_ID condition.
_NO_SELECTION = -99999.0


class Database:
    """One limits database, open for reading only.

    Made by :func:`ovexlimits.open`. Use it in a ``with`` block, or call
    :meth:`close`. One request runs at a time: calls from several threads on
    the same database wait for each other, while those on different databases
    run side by side (the interpreter lock is released while the library works).
    """

    def __init__(self, path: PathLike) -> None:
        file_name = os.fsencode(path)
        if not file_name:
            raise ValueError("a database path cannot be empty")
        if b"\0" in file_name:
            raise ValueError("a database path cannot hold a NUL character")
        self._path = os.fsdecode(file_name)
        self._connection: Optional[_native.Connection] = _native.Connection(Mask, Step)
        self._connection.open(file_name)

    @property
    def path(self) -> str:
        """The path the database was opened with."""
        return self._path

    @property
    def closed(self) -> bool:
        """True once :meth:`close` has been called."""
        return self._connection is None

    def close(self) -> None:
        """Closes the database; closing again does nothing."""
        connection, self._connection = self._connection, None
        if connection is not None:
            connection.close()

    def __enter__(self) -> "Database":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<ovexlimits.Database {self._path!r} {state}>"

    def extract(self, *, direction: str, service: str, frequency: float, bandwidth: float,
                date: DateLike, exam: Optional[int] = None,
                selection: Optional[float] = None) -> List[Mask]:
        """The limit masks that apply to a link on a day, each with its steps.

        direction: "down", "up" or "is". service: "FSS" or "BSS".
        frequency: the centre of the range, MHz. bandwidth: its width, Hz (0 or more).
        date: a datetime.date, an ISO text ("2024-01-15") or the number yyyymmdd.
        exam: 1, 2 or 3 for the masks of one kind of examination; selection
        then picks one mask of a pair for examinations 2 and 3 (no selection
        gives both).

        Returns the masks found, in the library's order; an empty list when
        none applies. Raises QueryError when the database refuses the request.
        """
        direction_code = _direction(direction)
        _check_text("service", service, _SERVICES)
        frequency = _real("frequency", frequency)
        bandwidth = _real("bandwidth", bandwidth)
        if bandwidth < 0:
            raise ValueError("bandwidth cannot be negative")
        day = day_number(date)
        exam_code = 0
        selection_value = _NO_SELECTION
        if exam is not None:
            if isinstance(exam, bool) or not isinstance(exam, int):
                raise TypeError(f"exam must be 1, 2 or 3, not {type(exam).__name__}")
            if exam not in _EXAMS:
                raise ValueError(f"exam must be 1, 2 or 3, not {exam}")
            exam_code = exam
            if selection is not None:
                selection_value = _real("selection", selection)
        elif selection is not None:
            raise ValueError("selection= needs exam=")
        return self._open().extract(direction_code, service, frequency, bandwidth, day,
                                    exam_code, selection_value)

    def latitude_limit(self, latitude: float) -> Optional[float]:
        """The latitude-dependent limit for an earth station, or None when no band applies.

        latitude: degrees, north positive, -90 to 90.
        """
        latitude = _real("latitude", latitude)
        if not -90.0 <= latitude <= 90.0:
            raise ValueError(f"latitude must lie between -90 and 90, not {latitude}")
        return self._open().latitude_limit(latitude)

    def service_code(self, station_class: Union[str, bytes]) -> Optional[str]:
        """The generic service code ("FSS", "BSS") of a class of station, or None.

        station_class: 1 or 2 bytes, as the library's record holds them: a str
        whose UTF-8 form is 1 or 2 bytes long ("EC", or one letter such as "É"),
        or those bytes themselves. ASCII letters are matched without regard to
        case.
        """
        if isinstance(station_class, str):
            try:
                encoded = station_class.encode("utf-8")
            except UnicodeEncodeError:
                raise ValueError(
                    f"station_class {station_class!r} has no UTF-8 form") from None
        elif isinstance(station_class, bytes):
            encoded = station_class
        else:
            raise TypeError(
                f"station_class must be a str or bytes, not {type(station_class).__name__}")
        if not 1 <= len(encoded) <= 2:
            raise ValueError(
                f"a class of station is 1 or 2 bytes long (two ASCII characters); "
                f"{station_class!r} is {len(encoded)} bytes")
        if b"\0" in encoded:
            raise ValueError("a class of station cannot hold a NUL character")
        return self._open().service_code(encoded)

    def _open(self) -> "_native.Connection":
        connection = self._connection
        if connection is None:
            raise ProgrammingError("cannot use a closed database")
        return connection


def open(path: PathLike) -> Database:  # pylint: disable=redefined-builtin
    """Opens a limits database for reading: a .sqlite, .mdb or .mdf file.

    Raises OpenError, with the library's reason, when it cannot be opened.
    """
    return Database(path)


def day_number(date: DateLike) -> int:
    """The day as the number yyyymmdd, from a date, an ISO text or such a number."""
    if isinstance(date, datetime.datetime):
        date = date.date()
    if isinstance(date, datetime.date):
        # The library reads days of the years 100 to 9999 only.
        if date.year < 100:
            raise ValueError(f"date must be in the years 100 to 9999, not {date.isoformat()}")
        return date.year * 10000 + date.month * 100 + date.day
    if isinstance(date, str):
        try:
            day = datetime.date.fromisoformat(date)
        except ValueError:
            raise ValueError(f"date must be an ISO date such as '2024-01-15', not {date!r}") \
                from None
        return day_number(day)
    if isinstance(date, int) and not isinstance(date, bool):
        try:
            datetime.date(date // 10000, date // 100 % 100, date % 100)
        except ValueError:
            raise ValueError(f"date must be a day written yyyymmdd, not {date}") from None
        if date <= 0:
            raise ValueError(f"date must be a day written yyyymmdd, not {date}")
        return day_number(datetime.date(date // 10000, date // 100 % 100, date % 100))
    raise TypeError(
        f"date must be a datetime.date, an ISO text or an int yyyymmdd, "
        f"not {type(date).__name__}")


def _direction(direction: str) -> int:
    _check_text("direction", direction, tuple(_DIRECTIONS))
    return _DIRECTIONS[direction]


def _check_text(name: str, value: str, allowed: tuple) -> None:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if value not in allowed:
        choices = ", ".join(repr(a) for a in allowed)
        raise ValueError(f"{name} must be one of {choices}, not {value!r}")


def _real(name: str, value: float) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{name} must be a finite number, not {value}")
    return value
