"""DataFrames of masks and steps, when pandas is installed."""

import datetime

import pytest

import ovexlimits

pandas = pytest.importorskip("pandas")

REQUEST = dict(direction="down", service="FSS", frequency=10950.0, bandwidth=36e6,
               date=datetime.date(2024, 1, 15))


def test_masks_one_row_each_and_steps_of_one_mask(sample):
    masks = sample.extract(**REQUEST)
    frame = ovexlimits.to_frame(masks)
    assert list(frame["mask_id"]) == [1, 2, 3, 4, 71, 72, 75, 82, 150, 151]
    assert "steps" not in frame.columns
    assert frame.set_index("mask_id").loc[82, "nb_steps"] == 8
    steps = masks[0].steps_frame()
    assert list(steps.columns) == list(ovexlimits.Step._fields)
    assert list(steps["time_percent"]) == [0.0, 90.0, 99.0, 99.73, 99.991, 99.997, 100.0]
    assert steps["adjust_fact"].isna().all()


def test_no_masks_give_an_empty_frame_with_the_columns():
    frame = ovexlimits.to_frame([])
    assert len(frame) == 0 and "mask_id" in frame.columns
