"""The background model's user points and subtraction written again from
their description: the table of user points kept in time order by `locate`,
the nearest point, and the flat and user-drawn backgrounds removed from data
(the user table read by the three-point interpolation of the general
numerics, in 32-bit floats). The fitted spline background is not here."""

import numerics_reference as num
from numerics_reference import f32

UNDEFINED_USER_MODEL = 0
INDEX_OUT_OF_BOUNDS = 1


class BackgroundError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Background:
    def __init__(self, model, flat, times=None, amplitudes=None):
        self.model = model
        self.flat = f32(flat)
        self.times = times
        self.amplitudes = amplitudes

    def insertion_index(self, t):
        if self.times is None:
            raise BackgroundError(UNDEFINED_USER_MODEL)
        if not self.times:
            return None
        return num.locate(self.times, f32(t))

    def add(self, t, a):
        k = self.insertion_index(t)
        if k is None:
            self.times, self.amplitudes = [f32(t)], [f32(a)]
            return 0
        self.times.insert(k + 1, f32(t))
        self.amplitudes.insert(k + 1, f32(a))
        return k + 1

    def nearest(self, t):
        if self.times is None:
            raise BackgroundError(UNDEFINED_USER_MODEL)
        table = self.times
        if not table:
            return None
        v = f32(t)
        i = num.locate(table, v)
        if i == -1:
            return 0
        if i == len(table) - 1:
            result = i
        else:
            result = i + 1 if f32(v - table[i]) > f32(table[i + 1] - v) else i
        if result >= len(table):
            raise BackgroundError(INDEX_OUT_OF_BOUNDS)
        return result

    def remove(self, t):
        k = self.nearest(t)
        if k is None:
            return
        del self.times[k]
        del self.amplitudes[k]

    def update(self, t, a, k):
        if self.times is None or self.amplitudes is None:
            raise BackgroundError(UNDEFINED_USER_MODEL)
        self.times[k] = f32(t)
        self.amplitudes[k] = f32(a)

    def value(self, t):
        if self.model == 2:
            if self.times is None or self.amplitudes is None:
                return 0.0
            return num.interpolate(num.W32, self.amplitudes, self.times, f32(t))
        if self.model == 1:
            return self.flat
        return 0.0

    def subtracted(self, times, data):
        data = [f32(d) for d in data]
        if self.model == 2:
            if self.times is None or self.amplitudes is None:
                raise BackgroundError(UNDEFINED_USER_MODEL)
            background = num.interpolate_many(num.W32, self.amplitudes, self.times, [f32(t) for t in times])
            return [f32(d - b) for d, b in zip(data, background)]
        if self.model == 1:
            return [f32(d + f32(-self.flat)) for d in data]
        return data
