"""Masks and steps: immutable records, as the library extracts them.

Field names are those of the library's records in snake_case. A value that the
database does not hold is ``None``: a missing number, an empty text, an open
validity bound, and the fifteen special-case fields of a step of a mask whose
steps come by percentage of time (``mask_argmt`` 0).
"""

import datetime
from typing import Any, List, NamedTuple, Optional, Sequence, Tuple


class Step(NamedTuple):
    """One step of a limit mask: one row of OVEX_TIME or OVEX_SPECIAL_CASES."""

    ovex_value: Optional[float]
    """The limit value of this step (OVEX)."""
    time_percent: Optional[float]
    """Percentage of time during which the limit may not be exceeded."""
    adjust_fact: Optional[float]
    rf_beam_wdth: Optional[float]
    rf_diam: Optional[float]
    """Antenna diameter as stored (not scaled)."""
    es_long_min: Optional[float]
    es_long_max: Optional[float]
    es_lat_min: Optional[float]
    es_lat_max: Optional[float]
    es_min_gain: Optional[float]
    es_min_elev: Optional[float]
    gso_bss_long: Optional[float]
    gso_max_inclin: Optional[float]
    ngso_min_alt: Optional[float]
    ngso_max_alt: Optional[float]
    es_g2t_min: Optional[float]
    es_emi_bdwidth_min: Optional[float]


class Mask(NamedTuple):
    """One limit mask: one row of RF_OVEX_MASK with its steps, in step order."""

    rr_reference: Optional[str]
    rule_type: Optional[str]
    valid_from: Optional[datetime.date]
    """First day of validity; None when open."""
    valid_to: Optional[datetime.date]
    """Last day of validity; None when open."""
    mask_id: Optional[int]
    mask_argmt: Optional[int]
    """0: steps by percentage of time; any other value: special cases."""
    freq_min: Optional[float]
    """Lower edge of the frequency range, MHz."""
    freq_max: Optional[float]
    """Upper edge of the frequency range, MHz."""
    rr_region: Optional[str]
    rr_service: Optional[str]
    link_direction: Optional[str]
    rf_diam: Optional[float]
    """Antenna diameter scaled by 0.01 (cm to m)."""
    rf_band_wdth: Optional[float]
    rf_pattern: Optional[str]
    rf_pattern_rr: Optional[str]
    steps: Tuple[Step, ...]

    def steps_frame(self) -> Any:
        """The steps as a pandas DataFrame, one row per step (needs pandas)."""
        pandas = _pandas()
        return pandas.DataFrame(list(self.steps), columns=list(Step._fields))


def to_frame(masks: Sequence[Mask]) -> Any:
    """The masks as a pandas DataFrame, one row per mask (needs pandas).

    The columns are the fields of :class:`Mask` but ``steps``, with ``nb_steps``
    in its place; each mask's :meth:`Mask.steps_frame` gives its steps.
    """
    pandas = _pandas()
    columns = [name for name in Mask._fields if name != "steps"] + ["nb_steps"]
    rows: List[tuple] = [tuple(mask[:-1]) + (len(mask.steps),) for mask in masks]
    return pandas.DataFrame(rows, columns=columns)


def _pandas() -> Any:
    try:
        import pandas
    except ImportError as error:
        raise ImportError(
            "DataFrames need pandas, which is not installed "
            "(Debian: apt install python3-pandas)") from error
    return pandas
