// A button that shows only an icon; its label is what assistive technology reads out.
import type { ButtonHTMLAttributes, ReactNode } from 'react';

export interface IconButtonProps extends Omit<
  ButtonHTMLAttributes<HTMLButtonElement>,
  'type' | 'aria-label' | 'children'
> {
  label: string;
  icon: ReactNode;
}

export function IconButton({ label, icon, ...button }: IconButtonProps) {
  return (
    <button type="button" aria-label={label} {...button}>
      {icon}
    </button>
  );
}
