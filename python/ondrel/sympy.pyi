"""Type stubs of ondrel.sympy, the functions of sympy.physics.wigner."""

from typing import Any, Optional

import sympy

Number = Any  # int, float, Fraction, SymPy or NumPy numbers


def wigner_3j(j_1: Number, j_2: Number, j_3: Number, m_1: Number, m_2: Number,
              m_3: Number) -> sympy.Expr: ...


def clebsch_gordan(j_1: Number, j_2: Number, j_3: Number, m_1: Number, m_2: Number,
                   m_3: Number) -> sympy.Expr: ...


def wigner_6j(j_1: Number, j_2: Number, j_3: Number, j_4: Number, j_5: Number, j_6: Number,
              prec: Optional[float] = ...) -> sympy.Expr: ...


def racah(aa: Number, bb: Number, cc: Number, dd: Number, ee: Number, ff: Number,
          prec: Optional[float] = ...) -> sympy.Expr: ...


def wigner_9j(j_1: Number, j_2: Number, j_3: Number, j_4: Number, j_5: Number, j_6: Number,
              j_7: Number, j_8: Number, j_9: Number,
              prec: Optional[float] = ...) -> sympy.Expr: ...


def gaunt(l_1: Number, l_2: Number, l_3: Number, m_1: Number, m_2: Number, m_3: Number,
          prec: Optional[float] = ...) -> sympy.Expr: ...


def real_gaunt(l_1: Number, l_2: Number, l_3: Number, m_1: Number, m_2: Number, m_3: Number,
               prec: Optional[float] = ...) -> sympy.Expr: ...
